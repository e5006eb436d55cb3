# expect_same_file(EXPECTED GOT): reports an error unless the two files hold
# the same bytes. Included by the CTest scripts that check bpres output.
function(expect_same_file expected got)
  file(SHA256 ${expected} want)
  file(SHA256 ${got} have)
  if(NOT want STREQUAL have)
    message(SEND_ERROR "${got} differs from ${expected}")
  endif()
endfunction()
