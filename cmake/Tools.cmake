# Command-line tools link the same shared code as the plug-ins.

add_executable(nebrisk-render
    tools/render/main.cpp
    tools/render/RenderOptions.cpp)
nebrisk_use_shared_code(nebrisk-render)

add_executable(nebrisk-bench tools/bench/main.cpp)
nebrisk_use_shared_code(nebrisk-bench)
