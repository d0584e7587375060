# Testing a cross-compiled build: GoogleTest is built for the target from Debian's sources
# (package googletest), and the test programs run through Wine when the target is Windows.

set(AMBIMOD_GOOGLETEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest sources, built for the target when cross-compiling")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
include(FetchContent)
# The override makes the tests' find_package(GTest) take these targets.
FetchContent_Declare(GTest SOURCE_DIR ${AMBIMOD_GOOGLETEST_SOURCE_DIR} OVERRIDE_FIND_PACKAGE)
FetchContent_MakeAvailable(GTest)

if(WIN32 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(AMBIMOD_WINE wine REQUIRED)
  find_program(AMBIMOD_WINESERVER wineserver REQUIRED)
  find_program(AMBIMOD_WINEBOOT wineboot REQUIRED)
  # Quiet, with its own prefix in the build directory and without the Mono and Gecko installers
  # that a fresh prefix would otherwise offer.
  set(wine_environment env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix
                          WINEDLLOVERRIDES=mscoree,mshtml=)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_environment} ${AMBIMOD_WINE})

  # A Wine server that starts its system processes takes seconds; one server kept for the whole
  # test run lets each test start in a fraction of a second. Every test run through Wine needs
  # the fixture, which starts the server first and stops it last.
  set(AMBIMOD_TEST_FIXTURE wine_server)
  add_test(NAME WineServer.Start
           COMMAND ${wine_environment} sh ${PROJECT_SOURCE_DIR}/tests/support/wine_server.sh start
                   ${AMBIMOD_WINESERVER} ${AMBIMOD_WINEBOOT})
  add_test(NAME WineServer.Stop
           COMMAND ${wine_environment} sh ${PROJECT_SOURCE_DIR}/tests/support/wine_server.sh stop
                   ${AMBIMOD_WINESERVER})
  set_tests_properties(WineServer.Start PROPERTIES FIXTURES_SETUP ${AMBIMOD_TEST_FIXTURE})
  set_tests_properties(WineServer.Stop PROPERTIES FIXTURES_CLEANUP ${AMBIMOD_TEST_FIXTURE})

  # Cases that need Wine's side of the system: a link at the output's name, a terminal as the
  # console.
  foreach(case link-replaced:ALinkAtTheOutputIsReplaced
               console-colour:ConsoleShowsTheLevelColours
               console-prompt:NoPromptInATerminalOrWithRedirectedInput)
    string(REPLACE ":" ";" case ${case})
    list(GET case 0 argument)
    list(GET case 1 name)
    add_test(NAME WindowsRun.${name}
             COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/wine_e2e.sh ${argument}
                     ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:ambimod>)
    set_tests_properties(WindowsRun.${name} PROPERTIES SKIP_RETURN_CODE 77
                         FIXTURES_REQUIRED ${AMBIMOD_TEST_FIXTURE})
  endforeach()
endif()
