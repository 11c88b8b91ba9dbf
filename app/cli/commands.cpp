// Placeholder commands: nothing is written yet. Replaced by the commands
// built on DocumentHandle.
#include "app/cli/commands.h"

int merge_documents(const std::string&)
{
    return 0;
}

int split_into_single_pages(const std::string&, const std::string&)
{
    return 0;
}

int split_every_n_pages(const std::string&, const std::string&)
{
    return 0;
}

int delete_pages(const std::string&, const std::string&)
{
    return 0;
}
