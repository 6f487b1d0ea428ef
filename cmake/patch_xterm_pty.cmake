# Copies xterm-pty's module to the site with its three spreads of a whole
# batch into an array's push, push(...batch), made loops: a call takes a
# bounded number of arguments (Chromium's stack overflows past some 100,000,
# Firefox refuses some 500,000), so a large paste, or the program's echo of
# it, threw inside the pseudo-terminal, which dropped the batch without a
# word. The text patched is that of the version of web/package-lock.json;
# another version stops the build here rather than reach the site unpatched.
#
#   cmake -DSOURCE=.../xterm-pty/index.mjs -DDESTINATION=.../site/xterm-pty.mjs -P patch_xterm_pty.cmake
file(READ ${SOURCE} module)
set(spreads "this.toLowerBuf.push(...e)" "this.fromLdiscToLowerBuffer.push(...a)"
            "this.fromLdiscToUpperBuffer.push(...i)")
foreach(spread IN LISTS spreads)
  string(FIND "${module}" "${spread}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SOURCE} has no ${spread}: not the xterm-pty of web/package-lock.json")
  endif()
  string(REGEX MATCH "^(.*)\\.push\\(\\.\\.\\.(.)\\)$" parts "${spread}")
  string(REPLACE "${spread}" "ese1PushEach(${CMAKE_MATCH_1},${CMAKE_MATCH_2})" module "${module}")
endforeach()
string(FIND "${module}" "push(..." left)
if(NOT left EQUAL -1)
  message(FATAL_ERROR "${SOURCE} spreads into a push where no patch expects it")
endif()
file(WRITE ${DESTINATION}
     "// xterm-pty, with each batch pushed element by element (cmake/patch_xterm_pty.cmake).\n"
     "const ese1PushEach=(array,items)=>{for(const item of items)array.push(item)};\n"
     "${module}")
