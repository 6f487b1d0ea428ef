# What Emscripten needs of the build, set before any target is made (see
# cmake/web.cmake for the targets of the web build).

# emcc runs node for its JavaScript optimizer, which needs acorn: Debian's
# emscripten package has it in /usr/share/nodejs, where Debian's node looks
# and other builds of node (NodeSource's) do not.
# (The toolchain looks for files in its own root only: not here.)
find_path(ESE1_NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(ESE1_NODE_MODULES)
  if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
    set(ese1_node_path "${ESE1_NODE_MODULES}:$ENV{NODE_PATH}")
  else()
    set(ese1_node_path "${ESE1_NODE_MODULES}")
  endif()
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${ese1_node_path})
endif()

# Node runs what Emscripten 3.1 makes only without its own fetch, which
# that output would use, and fail with, to read the .wasm file.
find_program(ESE1_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ESE1_NODE} --no-experimental-fetch)
