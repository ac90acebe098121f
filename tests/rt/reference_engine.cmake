# The plain form of the engine, which the fast form is compared against in tests/rt and
# raced against in bench/. Included from both, so it is defined once whichever is built.
if(NOT TARGET veltrana_reference_engine)
    add_library(veltrana_reference_engine STATIC
        ${CMAKE_CURRENT_LIST_DIR}/reference_shift_voice.cpp ${CMAKE_CURRENT_LIST_DIR}/reference_voice_bank.cpp)
    target_include_directories(veltrana_reference_engine PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_compile_options(veltrana_reference_engine PRIVATE -ffp-contract=off -fno-fast-math)
    target_link_libraries(veltrana_reference_engine PRIVATE veltrana_warnings)
endif()
