// A fuzz target's private folder, made once and removed at exit.
#include "fuzz_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace
{

// Two directory descriptors opened by fuzz_folder_make let enter, write and leave switch folders
// with fchdir, so make must run first, from the folder that leave should return to.
constexpr size_t MAX_ENTRIES = 4;

int loc_folder = -1;
int loc_caller = -1;
char loc_path[64];
const char *loc_entries[MAX_ENTRIES];
size_t loc_entry_count = 0;

// Removes the folder and the entries the run left in it.
void loc_remove_folder(void)
{
    for (size_t i = 0; i < loc_entry_count; i++) {
        // With flag 0 this removes a symbolic link itself, not its target; names that were never
        // created just fail, unnoticed.
        unlinkat(loc_folder, loc_entries[i], 0);
    }
    rmdir(loc_path);
}

// Goes into a remembered folder.
void loc_go(int folder)
{
    if (fchdir(folder) != 0) {
        perror("fchdir");
        abort();
    }
}

} // namespace

void fuzz_folder_make(const char *pattern, const char *const *entries, size_t entry_count)
{
    // mkdtemp fills in the pattern's X's in place, so it needs this writable copy.
    snprintf(loc_path, sizeof(loc_path), "%s", pattern);
    if (mkdtemp(loc_path) == nullptr) {
        perror(loc_path);
        abort();
    }
    loc_folder = open(loc_path, O_RDONLY | O_DIRECTORY);
    loc_caller = open(".", O_RDONLY | O_DIRECTORY);
    if (loc_folder < 0 || loc_caller < 0 || entry_count > MAX_ENTRIES) {
        perror(loc_path);
        abort();
    }
    for (size_t i = 0; i < entry_count; i++) {
        // Only the pointers are copied, so the strings must live until exit.
        loc_entries[i] = entries[i];
    }
    loc_entry_count = entry_count;
    atexit(loc_remove_folder);
}

void fuzz_folder_enter(void)
{
    loc_go(loc_folder);
}

void fuzz_folder_leave(void)
{
    loc_go(loc_caller);
}

void fuzz_folder_write(const char *name, const uint8_t *data, size_t size)
{
    loc_go(loc_folder);
    // Removing the old entry first makes fopen create a new file.
    unlink(name);
    FILE *file = fopen(name, "wb");
    // fclose is checked too, since buffered bytes may fail only then.
    if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
        perror(name);
        abort();
    }
}
