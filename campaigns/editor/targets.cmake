# The HTML editor module: the web engine is linked here only, and the Campaign Manager loads
# this module when a window that shows a page first needs it, so start-up does not load the
# engine at all.
find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets WebChannel)

# The library's source pattern also matches the module's folder; its sources belong here.
get_target_property(_campaigns_sources campaigns_lib SOURCES)
list(FILTER _campaigns_sources EXCLUDE REGEX "/editor/module/")
set_property(TARGET campaigns_lib PROPERTY SOURCES ${_campaigns_sources})

add_library(ovhtmleditor MODULE
    ${CMAKE_CURRENT_SOURCE_DIR}/editor/module/webhtmlcontrols.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/editor/module/htmlcontrol.qrc
    ${CMAKE_CURRENT_SOURCE_DIR}/editor/htmlcontrols.h)
set_target_properties(ovhtmleditor PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_include_directories(ovhtmleditor PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(ovhtmleditor PRIVATE orivex_options Qt6::WebEngineWidgets Qt6::WebChannel)
# Whoever builds the program gets the module beside it.
add_dependencies(ovAdmin ovhtmleditor)
