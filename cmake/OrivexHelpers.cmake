# Adds every direct subfolder of the current source folder that has a CMakeLists.txt,
# except those named in EXCEPT; areas then add folders without editing their parent.
function(orivex_add_subfolders)
    cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
    file(GLOB _dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(_dir IN LISTS _dirs)
        get_filename_component(_name ${_dir} NAME)
        if(IS_DIRECTORY ${_dir} AND EXISTS ${_dir}/CMakeLists.txt AND NOT _name IN_LIST ARG_EXCEPT)
            add_subdirectory(${_name})
        endif()
    endforeach()
endfunction()
