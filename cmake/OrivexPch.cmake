# One precompiled header of the Qt and standard headers most files include, compiled once per
# build folder (target orivex_pch) and reused by every target that compiles with the project's
# settings and Qt. Parsing these headers was most of the time of each file's compile.
#
# Reuse needs the same compiler flags as the header was compiled with: every target that links
# orivex_options and a Qt library shares the preset's flags, -fPIC (Qt asks for it) and the
# project's definitions. GCC refuses the header in a file that lacks a definition it was
# compiled with, and accepts extra definitions that the headers never read: so the header is
# compiled with the project's definitions alone, and none of those that differ between targets
# (QT_GUI_LIB and the other QT_*_LIB, QT_TESTCASE_BUILDDIR, paths of helper programs,
# GTEST_HAS_PTHREAD) is read by Qt Core, Gui or Widgets. QtTest
# and GoogleTest stay out for that reason. With -Winvalid-pch (added by CMake) and -Werror a
# target the header does not fit fails to build rather than silently parsing everything again;
# such a target sets ORIVEX_NO_PCH.
set(ORIVEX_PCH_HEADERS
    <algorithm> <functional> <memory> <optional> <string> <utility> <vector>
    <QByteArray> <QCoreApplication> <QDate> <QDateTime> <QDir> <QElapsedTimer> <QFile>
    <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QLocale> <QMap>
    <QObject> <QProcess> <QRegularExpression> <QString> <QStringList> <QTemporaryDir> <QTimer>
    <QUrl> <QVariant>
    <QImage> <QPainter>
    <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit>
    <QListWidget> <QPlainTextEdit> <QPushButton> <QTabWidget> <QTableView> <QVBoxLayout> <QWidget>)

option(ORIVEX_PCH "Precompile the Qt headers once and reuse them in every target" ON)

function(_orivex_pch_links target out_var)
    # Every library a target links, through the project's own libraries (Qt's are not walked).
    set(_seen ${${out_var}})
    get_target_property(_direct ${target} LINK_LIBRARIES)
    get_target_property(_interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(_lib IN LISTS _direct _interface)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _lib "${_lib}")
        if(NOT _lib OR _lib MATCHES "-NOTFOUND$" OR _lib IN_LIST _seen)
            continue()
        endif()
        list(APPEND _seen ${_lib})
        if(TARGET ${_lib} AND NOT _lib MATCHES "::")
            _orivex_pch_links(${_lib} _seen)
        endif()
    endforeach()
    set(${out_var} ${_seen} PARENT_SCOPE)
endfunction()

# A file compiled with options of its own (practice-sim's generator at -O2 in every build) would
# not fit the header: it compiles without.
function(_orivex_pch_skip_own_options target)
    get_target_property(_dir ${target} SOURCE_DIR)
    get_target_property(_sources ${target} SOURCES)
    foreach(_src IN LISTS _sources)
        if(NOT IS_ABSOLUTE "${_src}")
            set(_src "${_dir}/${_src}")
        endif()
        get_source_file_property(_options "${_src}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
        if(_options)
            set_source_files_properties("${_src}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

function(_orivex_pch_apply dir)
    get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_t IN LISTS _targets)
        get_target_property(_type ${_t} TYPE)
        get_target_property(_off ${_t} ORIVEX_NO_PCH)
        if(_t STREQUAL orivex_pch OR _off OR NOT _type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        set(_links "")
        _orivex_pch_links(${_t} _links)
        list(FILTER _links INCLUDE REGEX "^(orivex_options|Qt6::.*)$")
        if("orivex_options" IN_LIST _links AND _links MATCHES "Qt6::")
            target_precompile_headers(${_t} REUSE_FROM orivex_pch)
            _orivex_pch_skip_own_options(${_t})
        endif()
    endforeach()
    get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(_sub IN LISTS _subdirs)
        _orivex_pch_apply(${_sub})
    endforeach()
endfunction()

# Called once at the end of the top-level CMakeLists.txt, when every target exists.
function(orivex_reuse_pch)
    if(NOT ORIVEX_PCH)
        return()
    endif()
    add_library(orivex_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/orivex_pch.cpp)
    # Qt's headers and flags without the QT_*_LIB definitions of its libraries: a header compiled
    # with QT_GUI_LIB is refused by a file that lacks it, and the headers never read them.
    target_link_libraries(orivex_pch PRIVATE orivex_options)
    foreach(_qt IN ITEMS Core Gui Widgets)
        target_include_directories(orivex_pch SYSTEM PRIVATE
            $<TARGET_PROPERTY:Qt6::${_qt},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_compile_options(orivex_pch PRIVATE -fPIC)
    target_compile_definitions(orivex_pch PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
    target_precompile_headers(orivex_pch PRIVATE ${ORIVEX_PCH_HEADERS})
    _orivex_pch_apply(${CMAKE_SOURCE_DIR})
endfunction()
