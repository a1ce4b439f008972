# Applies the project's warning set to a target.
function(orvanta_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror=return-type -Werror=float-conversion)
endfunction()
