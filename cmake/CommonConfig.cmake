# One INTERFACE target that every project target links: language level, warnings, Qt strictness.
add_library(queldrax_common INTERFACE)
target_compile_features(queldrax_common INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(queldrax_common INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast -Wcast-qual)
# The test build turns every warning in our code into an error.
option(QUELDRAX_WERROR "Treat warnings as errors" OFF)
if(QUELDRAX_WERROR)
    target_compile_options(queldrax_common INTERFACE -Werror)
endif()
target_compile_definitions(queldrax_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER
    QT_NO_KEYWORDS)
