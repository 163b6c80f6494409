# The native build of the portable parts, under AddressSanitizer and UndefinedBehaviorSanitizer.
set(JK_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_compile_options(${JK_SANITIZE_FLAGS})
add_link_options(-fsanitize=address,undefined)
# The debug assertions (base/jk_assert.h) are on in every native build: this one, the fuzzer's and
# ThreadSanitizer's (tests/jksd7/tsan), which inherit the definition.
add_compile_definitions(JK_CHECKS)

include(cmake/googletest.cmake)

add_subdirectory(base)
add_subdirectory(convert)
add_subdirectory(jksd7)
add_subdirectory(tests/base)
add_subdirectory(tests/convert)
add_subdirectory(tests/jksd7)
add_subdirectory(tests/tools)
