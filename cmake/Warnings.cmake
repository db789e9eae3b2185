# Warnings for the project's own targets: call tarn_warnings(target).
function(tarn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wno-unused-parameter)
endfunction()
