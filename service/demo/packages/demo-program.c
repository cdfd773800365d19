/* The program file of the demo's program packages: a real executable that tells
   which product and version it is and where it runs from. */

#include <stdio.h>
#include <unistd.h>

#ifndef PRODUCT
#define PRODUCT "Tavik"
#endif
#ifndef VERSION
#define VERSION "0"
#endif

int main (void)
{
    char here[4096];
    if (getcwd (here, sizeof here) == NULL)
        here[0] = '\0';
    printf ("%s %s (Tavik 演示程序) 在 %s 运行\n", PRODUCT, VERSION, here);
    return 0;
}
