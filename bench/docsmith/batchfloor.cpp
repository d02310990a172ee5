// The floor that docsmith -batch is measured against: the least a program on qpdf's API does to
// write every output of a plan. It opens the input once, copies each output's pages with qpdf's
// own page helper and writes them with the same writer settings as docsmith (stream data copied
// as it is), straight to the final name: no checks, no temporary file, no report lines.
// Usage: batchfloor INPUT.pdf PLAN (the -batch plan format: "1-2 5<TAB>out.pdf" a line)
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: batchfloor INPUT.pdf PLAN\n");
        return 2;
    }
    try {
        QPDF input;
        input.setSuppressWarnings(true);
        input.processFile(argv[1]);
        const std::vector<QPDFObjectHandle> pages = input.getAllPages();
        std::ifstream plan(argv[2]);
        std::string line;
        int outputs = 0;
        while (std::getline(plan, line)) {
            const size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            const std::string path = line.substr(tab + 1);
            std::istringstream ranges(line.substr(0, tab));
            QPDF output;
            output.emptyPDF();
            QPDFPageDocumentHelper helper(output);
            for (std::string range; ranges >> range;) {
                const size_t dash = range.find('-');
                const int first = std::atoi(range.c_str());
                const int last = dash == std::string::npos ? first : std::atoi(range.c_str() + dash + 1);
                for (int page = first; page <= last; ++page)
                    helper.addPage(QPDFPageObjectHelper(pages.at(size_t(page - 1))), false);
            }
            QPDFWriter writer(output, path.c_str());
            writer.setCompressStreams(false);
            writer.setDecodeLevel(qpdf_dl_none);
            writer.setMinimumPDFVersion(input.getPDFVersion());
            writer.write();
            ++outputs;
        }
        std::printf("%d outputs\n", outputs);
        std::fflush(stdout);
        // As docsmith does: leave without tearing the objects down one by one.
        _exit(0);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "batchfloor: %s\n", error.what());
        return 2;
    }
}
