/*
 * Walks a command list in order and reports the first command whose file would fail it. The type
 * table given at construction says how each command uses its file, and that use decides how deep
 * the check goes, from the path rule alone to a look at the content. CheckFile and CheckImage
 * return a system error and may add words of their own, which Check puts into the Problem with the
 * command and its path.
 */
#include "tool/app/CListFileCheck.h"

#include "platform/files/FileApi.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/UniqueHandle.h"
#include "tool/app/ProfilePaths.h"
#include "platform/files/FileSystem.h"
#include "tool/devices/BootImage.h"
#include "tool/devices/MemoryScript.h"
#include "tool/devices/api/QsFwComponent.h"

namespace {

constexpr DWORD errorBadPath = 161;

bool fromResources(const std::wstring& path) {
    if (QsFwComponent::ResourceIdOf(path) == 0xFFFF)
        return false;
    // A known id is not enough: the component is actually loaded, and its load error decides.
    return QsFwComponent(path, QsFwComponent::sourceResource).GetLoadError() == ERROR_SUCCESS;
}

}  // namespace

const CListFileCheck::TypeUse* CListFileCheck::Find(const std::wstring& type) const {
    for (const TypeUse* entry = m_uses; entry->type != nullptr; ++entry) {
        if (type == entry->type)
            return entry;
    }
    return nullptr;
}

CListFileCheck::Use CListFileCheck::UseOf(const std::wstring& type) const {
    const TypeUse* entry = Find(type);
    return entry ? entry->use : Use::none;
}

std::optional<CListFileCheck::Problem> CListFileCheck::Check(const UCL::List& list,
                                                             const std::wstring& folder) const {
    for (std::size_t i = 0; i < list.GetCommandCount(); ++i) {
        const UCL::Command command = *list.GetCommand(i);
        const Use use = UseOf(command.GetType());
        const std::wstring file = command.GetFile();
        // A type missing from the table counts as using no file, so it passes like an empty name.
        if (use == Use::none || file.empty())
            continue;
        const std::wstring path = folder + L"\\" + file;
        // Tested on the name before anything is opened, and for written files too.
        if (!ostrel::staysInside(file))
            return Problem{command, path, errorBadPath, {}};
        // A file the command will write need not exist yet.
        if (use == Use::write)
            continue;
        std::wstring reason;
        const DWORD error = CheckFile(path, use, reason);
        // Only an image can fail the file check and still pass, when the resources hold it.
        if (error != ERROR_SUCCESS && !(use == Use::image && fromResources(path))) {
            return Problem{command, path, error, reason};
        }
    }
    return std::nullopt;
}

DWORD CListFileCheck::CheckFile(const std::wstring& path, Use use, std::wstring& reason) {
    if (use == Use::script) {
        DWORD error = ERROR_SUCCESS;
        reason = MemoryScript::ProblemOfFile(path, error);
        return error;
    }
    // Sharing is for reading only, so a file that another handle has open for writing fails here.
    platform::UniqueHandle<> file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return GetLastError();
    DWORD high = 0;
    const DWORD low = GetFileSize(file.get(), &high);
    // Both halves are needed: a file of exactly 4 GiB has a low half of 0 and a high half of 1.
    const bool empty = low == 0 && high == 0;
    if (!empty)
        return use == Use::image ? CheckImage(path, reason) : ERROR_SUCCESS;
    // An empty image gives the chip nothing to run: the transport refuses it the same way.
    reason = L"The file is empty.";
    return ERROR_OPEN_FAILED;
}

DWORD CListFileCheck::CheckImage(const std::wstring& path, std::wstring& reason) {
    std::vector<BYTE> bytes;
    if (const DWORD error = platform::files::readWholeFile(path, bytes); error != ERROR_SUCCESS)
        return error;
    const auto named = BootImage(bytes).namedSize();
    // Extra bytes are accepted, missing ones are not: with 4096 named, a file of 5000 passes and
    // one of 4000 fails. An image that names no size passes.
    if (!named || *named <= bytes.size())
        return ERROR_SUCCESS;
    reason = L"The image's header names " + std::to_wstring(*named) + L" bytes, and the file holds " +
             std::to_wstring(bytes.size()) + L".";
    return ERROR_INVALID_DATA;
}
