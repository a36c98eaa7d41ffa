# The print view module: the web engine is linked here only, and Client Tools loads this
# module on the first print, so runs that never print do not load the engine at all.
find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets)

# The library's source pattern also matches the module's folder; its sources belong here.
get_target_property(_clienttools_sources clienttools_lib SOURCES)
list(FILTER _clienttools_sources EXCLUDE REGEX "/printing/module/")
set_property(TARGET clienttools_lib PROPERTY SOURCES ${_clienttools_sources})

add_library(ovprintview MODULE ${CMAKE_CURRENT_SOURCE_DIR}/printing/module/webprintview.cpp
                               ${CMAKE_CURRENT_SOURCE_DIR}/printing/printview.h)
set_target_properties(ovprintview PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_include_directories(ovprintview PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
target_link_libraries(ovprintview PRIVATE orivex_options Qt6::WebEngineWidgets)
# Whoever builds the program gets the module beside it.
add_dependencies(OVClientTools ovprintview)
