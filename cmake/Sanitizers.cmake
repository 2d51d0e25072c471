# -DNEBRISK_SANITIZE=address (ASan + UBSan) or =thread (TSan); driven by `make asan` / `make tsan`.
set(NEBRISK_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")

if(NEBRISK_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(NEBRISK_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT NEBRISK_SANITIZE STREQUAL "")
    message(FATAL_ERROR "NEBRISK_SANITIZE must be empty, address or thread")
endif()
