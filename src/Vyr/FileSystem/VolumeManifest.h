#pragma once

#include "Vyr/Utils/String.h"

#include <map>

namespace vyr
{
class InputStream;

/** The manifest of a sound-bank container volume: named sections of key/value texts ("Main" holds
    "ProductName", "ProductLogo", "ProducerURL", "ContentVersion").

    On disk a manifest is a row of records up to the end of the stream, each a 32-bit byte count (in the
    stream's byte order) and that many bytes. Record 0 is an XML document whose root "Manifest" holds one
    element per section and in it one element per entry (its trimmed text is the value). Every further
    record i is kept byte for byte in section "MetaData" under the key i - 1 in decimal.

    Threads: Read on one thread, then GetValue from any thread while nothing reads into it again. */
class VolumeManifest
{
  public:
    using Section = std::map<String, String>;
    using Sections = std::map<String, Section>;

    VolumeManifest();
    ~VolumeManifest();

    /** Reads every record of the stream and adds what it finds: sections given twice add to one another,
        a key given twice keeps its last value. True when the stream was consumed record by record to its
        end (also when it held none). False, with nothing added, when a record's length or data is cut
        short, when a length claims more bytes than the stream has left, or when record 0 is no XML
        document. Threads: one thread; allocates no more than the bytes the stream delivers. */
    bool Read(InputStream& stream);

    /** The value of the key in the section (also when it is empty or null); the default when either is
        missing. */
    String GetValue(const String& section, const String& key, const String& defaultValue) const;

    const Sections& GetSections() const noexcept { return sections_; }

  private:
    Sections sections_;
};
} // namespace vyr
