#pragma once
// A command whose 16-byte block has the layout CDB (a plain structure of exactly 16 bytes), zero
// until the command prepares it.

#include <cstring>
#include <type_traits>

#include "tool/devices/api/QsApi.h"

namespace api {

template <class CDB>
class QsApiT : public QsApi {
    static_assert(sizeof(CDB) == 16, "a command block is 16 bytes");
    static_assert(std::is_trivially_copyable_v<CDB>);

public:
    QsApiT(BYTE family, BYTE direction, std::wstring name)
        : QsApi(family, direction, std::move(name)) {
        std::memset(&m_cdb, 0, sizeof m_cdb);
    }

    BYTE* GetCdb() override { return reinterpret_cast<BYTE*>(&m_cdb); }
    UINT GetCdbSize() const override { return sizeof(CDB); }

protected:
    CDB m_cdb;
};

}  // namespace api
