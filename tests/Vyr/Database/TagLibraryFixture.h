#pragma once

#include "Vyr/Database/DatabaseV2.h"

#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vyr::test
{
/** A small tag library in a fresh file:

    | file                          | kind       | type (sub)    | mode              | rating |
    | $Alpha.vyf/Warm Pad.vyrp      | Instrument | Pad (Analog)  | Warm, Soft        | 5      |
    | $Alpha.vyf/Bright Lead.vyrp   | Instrument | Lead          | Bright            | 3      |
    | $Beta.vyf/Rain.wav            | Sound      |               | Soft              | -      |
    | $Gamma.vyf/Dark Pad.vyrp      | Instrument | Pad           | Dark, Soft        | -      |
    | $Gamma.vyf/Hit.wav            | Sound      |               | Bright, Warm      | 1      |
    | $Gamma.vyf/Bob's Kit.vyrp     | Instrument | Drums         |                   | -      |

    plus the volume "Empty.vyf" without files; the full-text table is built. */
class TagLibraryFixture : public ::testing::Test
{
  protected:
    void SetUp() override;

    DatabaseV2::Document AddFile(const DatabaseV2::Volume& volume, const std::string& name,
                                 const std::vector<DatabaseV2::Tag>& tags, int rating);
    static std::vector<std::string> Names(const std::vector<DatabaseV2::Document>& documents);
    static std::vector<std::string> Names(const std::vector<DatabaseV2::Volume>& volumes);
    static std::vector<std::string> Names(const std::vector<DatabaseV2::Tag>& tags);

    DatabaseScratchFolder folder;
    std::string file = folder.File("TessorinV2.db");
    std::unique_ptr<DatabaseV2> library;
    std::map<std::string, DatabaseV2::Tag> tags;
    std::map<std::string, DatabaseV2::Volume> volumes;
};
} // namespace vyr::test
