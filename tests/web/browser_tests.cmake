# The web page in headless browsers, typed at with real key events:
# Web.<browser>.<case> of web/browser_test.mjs, label web. A browser's
# cases are registered where it is found (chromium, firefox-esr or
# firefox on PATH, or ESE1_CHROMIUM and ESE1_FIREFOX); they open the site
# of this build, and drive the browser with the puppeteer-core of its npm
# packages.
set(ese1_browser_test ${CMAKE_CURRENT_SOURCE_DIR}/web/browser_test.mjs)
ese1_list_cases(${ese1_browser_test} "browser" ese1_browser_cases ${CMAKE_CURRENT_SOURCE_DIR}/web/browsers.mjs
                ${CMAKE_CURRENT_SOURCE_DIR}/terminal_sessions.json)

find_program(ESE1_CHROMIUM NAMES chromium chromium-browser NO_CMAKE_FIND_ROOT_PATH)
find_program(ESE1_FIREFOX NAMES firefox-esr firefox NO_CMAKE_FIND_ROOT_PATH)
set(ese1_browser_chromium ${ESE1_CHROMIUM})
set(ese1_browser_firefox ${ESE1_FIREFOX})
foreach(ese1_case IN LISTS ese1_browser_cases)
  # A case is BROWSER.NAME.
  string(REGEX REPLACE "\\..*" "" ese1_browser ${ese1_case})
  if(NOT ese1_browser_${ese1_browser})
    if(NOT ese1_browser IN_LIST ese1_browsers_missing)
      message(STATUS "ese1: browser tests of ${ese1_browser} skipped: no ${ese1_browser} found")
      list(APPEND ese1_browsers_missing ${ese1_browser})
    endif()
    continue()
  endif()
  add_test(NAME Web.${ese1_case}
           COMMAND ${ESE1_NODE} ${ese1_browser_test} ${ESE1_SITE_DIR} ${ESE1_NODE_MODULES_DIR} ${ese1_case})
  # A case takes seconds; a screen that never comes waits out its 20 s.
  set_tests_properties(Web.${ese1_case} PROPERTIES
                       LABELS web TIMEOUT 300
                       ENVIRONMENT "ESE1_CHROMIUM=${ESE1_CHROMIUM};ESE1_FIREFOX=${ESE1_FIREFOX}")
endforeach()
