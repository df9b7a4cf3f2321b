/*
 * Maps each import format to a new importer. A value that no case names falls through to the
 * text-file importer.
 */
#include "formats.h"

namespace vedolan {

std::unique_ptr<Importer> makeImporter(ImportFormat format)
{
    using namespace importing;
    switch (format) {
    case ImportFormat::Text:
        return textFileImporter();
    case ImportFormat::Formatted:
        return formattedTextImporter();
    case ImportFormat::Komandor:
        return komandorImporter();
    case ImportFormat::Bazis:
        return bazisImporter();
    case ImportFormat::Bcad:
        return bcadImporter();
    case ImportFormat::Solid:
        return solidEdgeImporter();
    case ImportFormat::Kmr:
        return reportFileImporter();
    case ImportFormat::Dkm:
        return transferFileImporter();
    case ImportFormat::Batch:
        return batchFileImporter();
    }
    // Reached only for a value outside the enumerators, such as a converted integer.
    return textFileImporter();
}

} // namespace vedolan
