# The build for a web page, with Emscripten (emcmake cmake): the program
# as WebAssembly, in build-web/site/ with the page that runs it in a
# terminal drawn by xterm.js (see web/page.js), and the unit tests run
# under node.

# Every program that links the console: the bridge to the page's
# pseudo-terminal, and Asyncify, with which a read waits while the page
# goes on: the bridge's read is the one import that waits. No indirect
# call leads to a read, so Asyncify need not instrument them.
set(ESE1_WEB_BRIDGE ${PROJECT_SOURCE_DIR}/src/console/platform_web.js)
target_link_options(console INTERFACE
  "SHELL:--js-library ${ESE1_WEB_BRIDGE}" -sASYNCIFY "-sASYNCIFY_IMPORTS=[ese1TerminalRead]"
  -sASYNCIFY_IGNORE_INDIRECT -sALLOW_MEMORY_GROWTH)

# The program for the page: a module that the page instantiates once per
# run (createEse1, an ES module), and whose main it calls itself, to learn
# its exit status when main returns after the program has waited. In the
# page it reads and writes its terminal alone, through the bridge, so it
# has no file system: Emscripten's would make ese1.js three times larger.
target_link_options(ese1 PRIVATE
  -sENVIRONMENT=web -sMODULARIZE -sEXPORT_ES6 -sEXPORT_NAME=createEse1 -sINVOKE_RUN=0
  "-sEXPORTED_RUNTIME_METHODS=[ccall]" -sFILESYSTEM=0)

# A phone downloads the program before its first menu, and the program
# waits on keys: its code is made small rather than fast (-Oz, which the
# project's code is compiled with too, and Asyncify's pass run with), and
# it allocates with emmalloc, a fifth of dlmalloc's code, whose speed with
# many allocations a list of tickets has no use for.
target_compile_options(ese1_flags INTERFACE $<$<CONFIG:Release>:-Oz>)
target_link_options(ese1 PRIVATE $<$<CONFIG:Release>:-Oz> -sMALLOC=emmalloc)
set_property(TARGET ese1 APPEND PROPERTY LINK_DEPENDS ${ESE1_WEB_BRIDGE})

# The site: the page and everything it loads, nothing from another host.
# Its JavaScript dependencies are those of web/package-lock.json, installed
# with npm ci in the build tree (with the browser driver of the tests).
find_program(ESE1_NPM npm REQUIRED)
set(ESE1_NPM_DIR ${CMAKE_BINARY_DIR}/npm)
set(ESE1_NODE_MODULES_DIR ${ESE1_NPM_DIR}/node_modules CACHE INTERNAL "The npm packages of the site and its tests")
add_custom_command(
  OUTPUT ${ESE1_NPM_DIR}/node_modules/.package-lock.json
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/package.json ${PROJECT_SOURCE_DIR}/web/package-lock.json
          ${ESE1_NPM_DIR}
  COMMAND ${ESE1_NPM} ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${ESE1_NPM_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/web/package.json ${PROJECT_SOURCE_DIR}/web/package-lock.json
  COMMENT "Installing the page's JavaScript packages (npm ci)")
file(MAKE_DIRECTORY ${ESE1_NPM_DIR})

set(ESE1_SITE_DIR ${CMAKE_BINARY_DIR}/site CACHE INTERNAL "The web page and what it loads")
set(ese1_modules ${ESE1_NPM_DIR}/node_modules)
# The site's one list of files: each file copied and where it comes from.
# Made here besides: the program (ese1.js, ese1.wasm), xterm-pty patched
# for batches of any size, and the service worker, with this list written
# into it (the files it keeps). site-files.txt names every file of the
# site, for CI to check the site against.
set(ese1_site_files
  index.html ${PROJECT_SOURCE_DIR}/web/index.html
  manifest.json ${PROJECT_SOURCE_DIR}/web/manifest.json
  icon.svg ${PROJECT_SOURCE_DIR}/web/icon.svg
  xterm.js ${ese1_modules}/@xterm/xterm/lib/xterm.js
  addon-fit.js ${ese1_modules}/@xterm/addon-fit/lib/addon-fit.js)
# Minified on their way by esbuild (of the lockfile): the page's script and
# xterm.js's style sheet (xterm.js and its addon come minified), and below,
# the program's ese1.js, whose names Emscripten leaves whole.
set(ese1_minified
  page.js ${PROJECT_SOURCE_DIR}/web/page.js
  xterm.css ${ese1_modules}/@xterm/xterm/css/xterm.css)
set(ese1_patch_pty ${PROJECT_SOURCE_DIR}/cmake/patch_xterm_pty.cmake)
set(ese1_kept xterm-pty.mjs ese1.js ese1.wasm)
# The icons a phone asks for, drawn from icon.svg by librsvg's rsvg-convert:
# 192 and 512 pixels; a maskable one, whose drawing lies inside the circle
# a launcher may cut it to, with its corners made black, as a maskable icon
# has no transparent pixel; and iOS's touch icon, 180 pixels, opaque too.
find_program(ESE1_RSVG_CONVERT rsvg-convert REQUIRED)
set(ese1_icon ${PROJECT_SOURCE_DIR}/web/icon.svg)
set(ese1_icons icon-192.png 192 transparent icon-512.png 512 transparent icon-maskable.png 512 black
    apple-touch-icon.png 180 black)
set(ese1_drawn "")
while(ese1_icons)
  list(POP_FRONT ese1_icons name pixels background)
  list(APPEND ese1_kept ${name})
  list(APPEND ese1_drawn COMMAND ${ESE1_RSVG_CONVERT} -w ${pixels} -h ${pixels} -b ${background}
       -o ${ESE1_SITE_DIR}/${name} ${ese1_icon})
endwhile()
set(ese1_sources "")
set(ese1_copies "")
while(ese1_site_files)
  list(POP_FRONT ese1_site_files name source)
  list(APPEND ese1_kept ${name})
  list(APPEND ese1_sources ${source})
  list(APPEND ese1_copies COMMAND ${CMAKE_COMMAND} -E copy ${source} ${ESE1_SITE_DIR}/${name})
endwhile()
while(ese1_minified)
  list(POP_FRONT ese1_minified name source)
  list(APPEND ese1_kept ${name})
  list(APPEND ese1_sources ${source})
  list(APPEND ese1_copies COMMAND ${ese1_modules}/.bin/esbuild ${source} --minify --log-level=warning
       --outfile=${ESE1_SITE_DIR}/${name})
endwhile()
# The tree's own files are dependencies; those of npm come with its
# package-lock.json.
set(ese1_listed_sources ${ese1_sources})
set(ese1_sources "")
foreach(source IN LISTS ese1_listed_sources)
  string(FIND "${source}" "${PROJECT_SOURCE_DIR}/web/" at)
  if(at EQUAL 0)
    list(APPEND ese1_sources ${source})
  endif()
endforeach()
list(TRANSFORM ese1_kept PREPEND "\"" OUTPUT_VARIABLE ESE1_KEPT_FILES)
list(TRANSFORM ESE1_KEPT_FILES APPEND "\"")
list(JOIN ESE1_KEPT_FILES ", " ESE1_KEPT_FILES)
configure_file(${PROJECT_SOURCE_DIR}/web/sw.js ${CMAKE_BINARY_DIR}/sw.js @ONLY)
set(ese1_site_outputs ${ese1_kept} sw.js)
list(SORT ese1_site_outputs)
list(JOIN ese1_site_outputs "\n" ese1_listed)
file(WRITE ${CMAKE_BINARY_DIR}/site-files.txt "${ese1_listed}\n")
list(TRANSFORM ese1_site_outputs PREPEND ${ESE1_SITE_DIR}/)
add_custom_command(
  OUTPUT ${ese1_site_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ESE1_SITE_DIR}
  ${ese1_copies}
  ${ese1_drawn}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/sw.js ${ESE1_SITE_DIR}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${ese1_modules}/xterm-pty/index.mjs
          -DDESTINATION=${ESE1_SITE_DIR}/xterm-pty.mjs -P ${ese1_patch_pty}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:ese1>/ese1.wasm ${ESE1_SITE_DIR}
  COMMAND ${ese1_modules}/.bin/esbuild $<TARGET_FILE:ese1> --minify --log-level=warning
          --outfile=${ESE1_SITE_DIR}/ese1.js
  DEPENDS ese1 ${ESE1_NPM_DIR}/node_modules/.package-lock.json ${ese1_patch_pty} ${ese1_sources}
          ${CMAKE_BINARY_DIR}/sw.js
  COMMENT "Making the site in ${ESE1_SITE_DIR}")
add_custom_target(site ALL DEPENDS ${ese1_site_outputs})
