# One way to register a test program: GoogleTest discovery, offscreen Qt and the
# services' addresses passed in the test properties.
find_package(GTest REQUIRED)
include(GoogleTest)

set(ORIVEX_TEST_TIMEOUT 120 CACHE STRING "Seconds a single test may take")

# orivex_add_gtest(NAME SOURCES ... [LIBS ...] [GUI] [PROPERTIES ...])
#   GUI: the test's main creates a QApplication (window tests); otherwise no application.
#   X_DISPLAY: a window test that runs on the tests' X display (Xvfb) rather than offscreen,
#     where the web engine answers synthesised input as it does on a desktop.
#   PROPERTIES: further test properties, e.g. RESOURCE_LOCK for tests sharing one service.
function(orivex_add_gtest name)
    cmake_parse_arguments(ARG "GUI;X_DISPLAY" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE orivex_test_main_gui)
    else()
        target_link_libraries(${name} PRIVATE orivex_test_main)
    endif()
    target_link_libraries(${name} PRIVATE orivex_options orivex_test_support GTest::gtest GTest::gmock ${ARG_LIBS})
    # One variable only: discovery flattens the property list again, so a second variable
    # would be lost. The rest of the test environment is set by the tests' main.
    set(_platform offscreen)
    if(ARG_X_DISPLAY)
        set(_platform xcb)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES
            TIMEOUT ${ORIVEX_TEST_TIMEOUT}
            ENVIRONMENT QT_QPA_PLATFORM=${_platform}
            ${ARG_PROPERTIES})
endfunction()
