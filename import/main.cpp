// vantoro-import: hands the arguments to the library's run, which reads the files, runs a
// converter and the card list writer, writes the list and gives the exit status.

#include "import/importrun.h"
#include "import/outputfile.h"

using namespace Vantoro::Import;

int main(int argc, char **argv)
{
    TStandardStreams streams;
    const std::optional<TImportRequest> request =
        ParseToolArguments(std::vector<std::string>(argv + 1, argv + argc), streams);
    if (!request)
        return 2;
    // A signal that ends the program while the list is written leaves no file behind.
    if (!request->Help && !request->Version)
        RemoveNewFileOnEndSignals();
    return RunRequest(*request, streams);
}
