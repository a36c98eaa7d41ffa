# The clipboard holder: keeps Digora's command on the X clipboard after Client Tools has ended
# (platform/clipboard.h). It is built beside the program, where the clipboard seam looks. It
# needs only Xlib, the Wayland client library (for the data-control offer) and Qt Core (for the
# per-user lock's place), so it stays small while it waits; no other process links Wayland.
get_target_property(_clienttools_sources clienttools_lib SOURCES)
list(FILTER _clienttools_sources EXCLUDE REGEX "/imaging/clipboardholder/")
set_property(TARGET clienttools_lib PROPERTY SOURCES ${_clienttools_sources})

find_package(X11 REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
# The data-control protocols' wire description, shared with the test's stand-in compositor.
add_library(orivex_datacontrol STATIC ${CMAKE_CURRENT_SOURCE_DIR}/imaging/clipboardholder/datacontrol.cpp)
target_link_libraries(orivex_datacontrol PRIVATE orivex_options)
target_include_directories(orivex_datacontrol PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/imaging/clipboardholder
    ${WAYLAND_CLIENT_INCLUDE_DIRS})
add_executable(ovclipboardholder ${CMAKE_CURRENT_SOURCE_DIR}/imaging/clipboardholder/main.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/imaging/clipboardholder/waylandoffer.cpp
    ${CMAKE_SOURCE_DIR}/platform/singleinstance.cpp ${CMAKE_SOURCE_DIR}/platform/filelock.cpp
    ${CMAKE_SOURCE_DIR}/platform/folders.cpp)
set_target_properties(ovclipboardholder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(ovclipboardholder PRIVATE orivex_options Qt6::Core X11::X11 orivex_datacontrol
    PkgConfig::WAYLAND_CLIENT)
target_include_directories(ovclipboardholder PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(OVClientTools ovclipboardholder)
