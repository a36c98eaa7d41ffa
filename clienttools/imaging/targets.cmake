# The clipboard holder: keeps Digora's command on the X clipboard after Client Tools has ended
# (platform/clipboard.h). It is built beside the program, where the clipboard seam looks. It
# needs only Xlib and Qt Core (for the per-user lock's place), so it stays small while it waits.
get_target_property(_clienttools_sources clienttools_lib SOURCES)
list(FILTER _clienttools_sources EXCLUDE REGEX "/imaging/clipboardholder/")
set_property(TARGET clienttools_lib PROPERTY SOURCES ${_clienttools_sources})

find_package(X11 REQUIRED)
add_executable(ovclipboardholder ${CMAKE_CURRENT_SOURCE_DIR}/imaging/clipboardholder/main.cpp
    ${CMAKE_SOURCE_DIR}/platform/singleinstance.cpp ${CMAKE_SOURCE_DIR}/platform/filelock.cpp
    ${CMAKE_SOURCE_DIR}/platform/folders.cpp)
set_target_properties(ovclipboardholder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(ovclipboardholder PRIVATE orivex_options Qt6::Core X11::X11)
target_include_directories(ovclipboardholder PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(OVClientTools ovclipboardholder)
