# The parser harnesses, one line each: NAME, its source in fuzz/ and the libraries with the code
# under test. The fuzz build (fuzz/CMakeLists.txt) makes a libFuzzer program fuzz_NAME of each;
# the test build (tests/fuzz) a program that replays fuzz/corpus/NAME, the seeds and the inputs
# of past findings, as a test.
orivex_fuzz_harness(ini SOURCE ini.cpp LIBS platform)
orivex_fuzz_harness(store SOURCE store.cpp LIBS platform)
orivex_fuzz_harness(cmdline SOURCE cmdline.cpp LIBS platform)
orivex_fuzz_harness(quotedprintable SOURCE quotedprintable.cpp LIBS practice_sim_server platform)
orivex_fuzz_harness(multipart SOURCE multipart.cpp LIBS practice_sim_server)
orivex_fuzz_harness(request SOURCE request.cpp LIBS practice_sim_server)
orivex_fuzz_harness(imagelist SOURCE imagelist.cpp LIBS practice_sim_server platform)
orivex_fuzz_harness(storeddocument SOURCE storeddocument.cpp LIBS practice_sim_server)
orivex_fuzz_harness(contractlist SOURCE contractlist.cpp LIBS udatracker_lib)
orivex_fuzz_harness(editordocument SOURCE editordocument.cpp LIBS campaigns_lib)
orivex_fuzz_harness(editorimagelist SOURCE editorimagelist.cpp LIBS campaigns_lib practice_sim_server platform)
