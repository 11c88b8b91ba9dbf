// sheaf: merges, splits and deletes pages of PDF files, driven by one command line.
#include "app/cli/front_end.h"
#include "platform/command_line.h"

int main(int argc, char** argv)
{
    return front_end_main(command_line_text(argc, argv));
}
