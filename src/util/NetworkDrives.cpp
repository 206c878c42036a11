#include "util/NetworkDrives.h"

#include "platform/FileSystem.h"
#include "platform/NetworkDrive.h"

namespace tev {

bool ToUniversalPath(std::u16string& path) {
    if (path.size() < 2 || path[1] != u':') return false;
    std::u16string universal;
    if (!platform::QueryUniversalName(path, universal)) return false;
    path = universal;
    return true;
}

std::size_t MapNetworkDrives(NetworkDriveMap& drives) {
    // A, B and C are floppy and system drives, never network mappings worth a query.
    for (char16_t letter = u'D'; letter <= u'Z'; ++letter) {
        const std::u16string designator{letter, u':'};
        std::u16string universal = designator;
        if (platform::PathExists(designator) && ToUniversalPath(universal)) drives[universal] = designator;
    }
    return drives.size();
}

}  // namespace tev
