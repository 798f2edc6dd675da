/* A registered program that never becomes a server: it appends its process id to the file
   named by KW_STUCK_SERVER_PIDS, then ends at once when KW_STUCK_SERVER_MODE is "end", else
   waits for a signal without ever writing its readiness byte. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(void)
{
    const char* pids = getenv("KW_STUCK_SERVER_PIDS");
    if (pids != NULL) {
        FILE* f = fopen(pids, "a");
        if (f != NULL) {
            fprintf(f, "%ld\n", (long)getpid());
            fclose(f);
        }
    }
    const char* mode = getenv("KW_STUCK_SERVER_MODE");
    if (mode != NULL && strcmp(mode, "end") == 0) return 3;
    for (;;) pause();
}
