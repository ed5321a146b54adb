// A fuzz target's private folder: the game reads its file there, while the fuzzer's own corpus
// and dictionary paths stay relative to the folder it was started in.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Makes the folder from a mkdtemp pattern; at exit it is removed with the named entries in it.
void fuzz_folder_make(const char *pattern, const char *const *entries, size_t entry_count);
// Goes into the private folder, or back to the folder the fuzzer was started in.
void fuzz_folder_enter(void);
void fuzz_folder_leave(void);
// Goes into the private folder and writes a file there anew with the fuzzer's bytes.
void fuzz_folder_write(const char *name, const uint8_t *data, size_t size);
