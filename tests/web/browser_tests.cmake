# The web page in headless browsers, typed at with real key events:
# Web.<browser>.<case> of web/browser_test.mjs, label web. A browser's
# cases are registered where it is found (chromium, firefox-esr or
# firefox on PATH, or ESE1_CHROMIUM and ESE1_FIREFOX); they open the site
# of this build, and drive the browser with the puppeteer-core of its npm
# packages.
find_program(ESE1_CHROMIUM NAMES chromium chromium-browser NO_CMAKE_FIND_ROOT_PATH)
find_program(ESE1_FIREFOX NAMES firefox-esr firefox NO_CMAKE_FIND_ROOT_PATH)
# A case is BROWSER.NAME, and runs where ese1_browser_BROWSER names the
# browser found.
set(ese1_browser_chromium ${ESE1_CHROMIUM})
set(ese1_browser_firefox ${ESE1_FIREFOX})
set(ese1_browser_test ${CMAKE_CURRENT_SOURCE_DIR}/web/browser_test.mjs)
# A case takes seconds; a screen that never comes waits out its 20 s.
ese1_add_driver_tests(
  SUITE Web DRIVER ${ese1_browser_test} WHAT "browser"
  READS ${CMAKE_CURRENT_SOURCE_DIR}/web/browsers.mjs ${CMAKE_CURRENT_SOURCE_DIR}/terminal_sessions.json
  PROGRAMS ese1_browser_
  COMMAND ${ESE1_NODE} ${ese1_browser_test} ${ESE1_SITE_DIR} ${ESE1_NODE_MODULES_DIR}
  LABELS web ENVIRONMENT ESE1_CHROMIUM=${ESE1_CHROMIUM} ESE1_FIREFOX=${ESE1_FIREFOX}
  PROPERTIES TIMEOUT 300)

# web/serve.py, the server that docs/web.md gives, answering as a browser
# asks.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME WebServe COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_SOURCE_DIR}/web/serve_test.py
                                 ${PROJECT_SOURCE_DIR}/web/serve.py)
  set_tests_properties(WebServe PROPERTIES LABELS web)
endif()
