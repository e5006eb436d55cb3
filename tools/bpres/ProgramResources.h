// The resources a built program carries: the tables `bpres embed` put into
// its ELF section "bpres".
#pragma once

#include <string>
#include <vector>

#include "platform/base/ResourceTable.h"

inline constexpr const char* kResourceSectionName = "bpres";

class TProgramResources {
public:
    // Reads the program's file; a file that is not a program, or whose
    // section holds no valid tables, raises EInputError naming the file.
    explicit TProgramResources(const std::string& path);
    TProgramResources(const TProgramResources&) = delete;
    TProgramResources& operator=(const TProgramResources&) = delete;

    const std::string& Path() const { return path_; }
    // In table order; each points into the file's bytes held here.
    const std::vector<TResource>& Resources() const { return resources_; }

private:
    std::string path_;
    std::vector<uint8_t> file_;
    std::vector<TResource> resources_;
};
