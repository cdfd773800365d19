/* Stands in for the hub's program in the update tests: once started, it writes
   "started" and the count of its arguments and the descriptors it holds into
   "marker" next to its own file, then ends. */
#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    (void) argv;
    char self[PATH_MAX];
    const ssize_t n = readlink ("/proc/self/exe", self, sizeof (self) - 1);
    if (n <= 0)
        return 1;
    self[n] = '\0';
    char* slash = strrchr (self, '/');
    if (slash == NULL)
        return 1;
    strcpy (slash + 1, "marker.part");

    FILE* out = fopen (self, "w");
    if (out == NULL)
        return 1;
    const int written = fileno (out);
    fprintf (out, "started arguments=%d descriptors=", argc - 1);

    DIR* fds = opendir ("/proc/self/fd");
    const int listing = fds != NULL ? dirfd (fds) : -1;
    struct dirent* entry;
    int first = 1;
    while (fds != NULL && (entry = readdir (fds)) != NULL)
    {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = atoi (entry->d_name);
        if (fd == listing || fd == written)
            continue;
        fprintf (out, first ? "%d" : ",%d", fd);
        first = 0;
    }
    if (fds != NULL)
        closedir (fds);
    fprintf (out, "\n");
    fclose (out);

    /* Whole or not at all: the test waits for the final name. */
    char final[PATH_MAX];
    strcpy (final, self);
    strcpy (strrchr (final, '/') + 1, "marker");
    return rename (self, final) == 0 ? 0 : 1;
}
