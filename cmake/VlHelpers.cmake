# Helpers shared by the project's CMakeLists files.

# vl_core_library(<name> SOURCES ... LIBS ...)
# A piece of the headless core. Every piece is collected into the `vlcore` interface target.
set_property(GLOBAL PROPERTY VL_CORE_PIECES "")
function(vl_core_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    set_property(GLOBAL APPEND PROPERTY VL_CORE_PIECES ${name})
endfunction()

# vl_add_gtest(<name> SOURCES ... LIBS ... [WIDGETS])
# A GoogleTest program; WIDGETS gives it a QApplication, otherwise a QCoreApplication/QGuiApplication.
function(vl_add_gtest name)
    cmake_parse_arguments(ARG "WIDGETS" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(ARG_WIDGETS)
        set(main ${PROJECT_SOURCE_DIR}/tests/support/test_main_widgets.cpp)
    else()
        set(main ${PROJECT_SOURCE_DIR}/tests/support/test_main_gui.cpp)
    endif()
    add_executable(${name} ${ARG_SOURCES} ${main})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE vltestsupport ${ARG_LIBS} GTest::gtest Qt6::Test)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            TIMEOUT ${ARG_TIMEOUT}
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OMP_THREAD_LIMIT=1;VL_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
    )
endfunction()

# The headless core must never reach QtWidgets.
function(vl_check_core_has_no_widgets)
    get_property(pieces GLOBAL PROPERTY VL_CORE_PIECES)
    foreach(piece ${pieces})
        get_target_property(libs ${piece} LINK_LIBRARIES)
        foreach(lib ${libs})
            if(lib MATCHES "Widgets|PrintSupport|vlui")
                message(FATAL_ERROR "${piece} links ${lib}: the core must stay free of widgets")
            endif()
        endforeach()
    endforeach()
endfunction()
