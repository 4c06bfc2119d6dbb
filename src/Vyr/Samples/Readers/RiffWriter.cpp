#include "Vyr/Samples/Readers/RiffWriter.h"

#include "Vyr/Utils/OutputStream.h"

#include <algorithm>

namespace vyr
{
namespace
{
void WriteId(OutputStream& stream, uint32_t id)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                              static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)};
    stream.Write(bytes, 4);
}

uint64_t PositionOf(OutputStream& stream)
{
    return static_cast<uint64_t>(std::max<int64_t>(stream.GetPosition(), 0));
}
} // namespace

RiffWriter::RiffWriter(OutputStream* stream, uint64_t startPosition) : stream_(stream)
{
    headerPosition = startPosition;
}

void RiffWriter::WriteHeader()
{
    if (kind == Container)
    {
        WriteId(*stream_, containerId_);
        stream_->SetByteOrder(byteOrder_);
    }
    else if (kind == List)
    {
        WriteId(*stream_, ChunkId("LIST"));
    }
    else
    {
        WriteId(*stream_, id);
    }
    stream_->WriteUInt32(size);
    if (kind != Plain)
        WriteId(*stream_, id);
}

bool RiffWriter::Begin(uint32_t containerId, uint32_t formType, int32_t byteOrder)
{
    containerId_ = containerId;
    byteOrder_ = byteOrder;
    kind = Container;
    id = formType;
    size = 0;
    stream_->Seek(headerPosition);
    WriteHeader();
    dataPosition = PositionOf(*stream_);
    opened_ = true;
    return true;
}

bool RiffWriter::Descend(uint32_t chunkId, int32_t chunkKind)
{
    parents_.push_back(static_cast<const RiffChunk&>(*this));
    kind = chunkKind;
    id = chunkId;
    headerPosition = parents_.back().dataPosition;
    stream_->Seek(headerPosition);
    WriteHeader();
    dataPosition = PositionOf(*stream_);
    inChunk_ = true;
    return true;
}

uint64_t RiffWriter::CloseCurrent()
{
    uint64_t end = PositionOf(*stream_);
    uint64_t written = end >= dataPosition ? end - dataPosition : 0;
    if (kind != Plain)
        written += 4;
    size = static_cast<uint32_t>(written);
    if ((written & 1u) != 0)
    {
        const uint8_t pad = 0;
        stream_->Write(&pad, 1);
        ++end;
    }
    stream_->Seek(headerPosition);
    WriteHeader();
    return end;
}

bool RiffWriter::Next(uint32_t chunkId, int32_t chunkKind)
{
    const uint64_t end = CloseCurrent();
    kind = chunkKind;
    id = chunkId;
    size = 0;
    headerPosition = end;
    stream_->Seek(end);
    WriteHeader();
    dataPosition = PositionOf(*stream_);
    inChunk_ = true;
    return true;
}

void RiffWriter::End()
{
    inChunk_ = false;
    const uint64_t end = CloseCurrent();
    if (!parents_.empty())
    {
        const RiffChunk parent = parents_.back();
        parents_.pop_back();
        kind = parent.kind;
        headerPosition = parent.headerPosition;
        dataPosition = parent.dataPosition;
        id = parent.id;
    }
    stream_->Seek(end);
}

void RiffWriter::Close()
{
    End();
    End();
    opened_ = false;
}

OutputStream* RiffWriter::GetDataStream()
{
    if (kind != Plain)
        return nullptr;
    stream_->Seek(dataPosition);
    return stream_;
}
} // namespace vyr
