# Shared compile settings and the module helper.
add_library(korva_options INTERFACE)
target_compile_options(korva_options INTERFACE
  -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Wnon-virtual-dtor
  # Designated initializers leave the members they skip at their defaults on purpose.
  -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 at -O2 reports code inside libstdc++'s own strings and variants; known false reports.
  target_compile_options(korva_options INTERFACE -Wno-restrict -Wno-maybe-uninitialized)
endif()
if(KORVA_SANITIZE)
  target_compile_options(korva_options INTERFACE
    -O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(korva_options INTERFACE -fsanitize=address,undefined)
  # Compressed debug sections: debug info is most of a sanitized build's disk.
  target_compile_options(korva_options INTERFACE -gz)
  target_link_options(korva_options INTERFACE -gz)
endif()

set(KORVA_ENGINE_SRC ${CMAKE_SOURCE_DIR}/core-engine/src)

# korva_include_view(VIEW ROOT folder...): VIEW holds a link to each of ROOT's folders named, and
# nothing else. The links are made again on every configure; file(REMOVE) takes a link, never
# what it points to.
function(korva_include_view view root)
  file(MAKE_DIRECTORY ${view})
  file(GLOB old_links LIST_DIRECTORIES true ${view}/*)
  foreach(link IN LISTS old_links)
    file(REMOVE ${link})
  endforeach()
  foreach(folder IN LISTS ARGN)
    file(CREATE_LINK ${root}/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
endfunction()

# korva_module(NAME DIRS dir... [EXCLUDE dir...] DEPS lib...)
# One static library per layer, from every .cpp below its folders. Its sources see, under
# core-engine/src's folder names, only its own folders and those of the engine layers it declares
# (directly or through them): its include folder in the build tree holds links to just those, so
# an include from an undeclared layer fails to compile. app/tests/layers checks that it does.
function(korva_module name)
  cmake_parse_arguments(M "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS M_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${KORVA_ENGINE_SRC}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(dir IN LISTS M_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${KORVA_ENGINE_SRC}/${dir}/")
  endforeach()
  set(seen ${M_DIRS})
  foreach(dep IN LISTS M_DEPS)
    get_property(dep_seen GLOBAL PROPERTY KORVA_ENGINE_SEES_${dep})
    list(APPEND seen ${dep_seen})
  endforeach()
  list(REMOVE_DUPLICATES seen)
  set_property(GLOBAL PROPERTY KORVA_ENGINE_SEES_korva_${name} ${seen})
  set(view ${CMAKE_BINARY_DIR}/engine-layers/${name})
  korva_include_view(${view} ${KORVA_ENGINE_SRC} ${seen})
  if(sources)
    add_library(korva_${name} STATIC ${sources})
    target_include_directories(korva_${name} PUBLIC ${view})
    target_link_libraries(korva_${name} PUBLIC korva_options fmt::fmt ${M_DEPS})
  else()
    add_library(korva_${name} INTERFACE)
    target_include_directories(korva_${name} INTERFACE ${view})
    target_link_libraries(korva_${name} INTERFACE korva_options fmt::fmt ${M_DEPS})
  endif()
endfunction()

# korva_test_dir(MODULE LIBS lib...): one GoogleTest executable per test folder.
function(korva_test_dir module)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${module}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" target_name "korva_tests_${module}")
  add_executable(${target_name} ${sources})
  target_include_directories(${target_name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target_name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${target_name} PRIVATE
    KORVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KORVA_PROBE_PATH="$<TARGET_FILE:korva-probe>")
  add_dependencies(${target_name} korva-probe)
  gtest_discover_tests(${target_name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
