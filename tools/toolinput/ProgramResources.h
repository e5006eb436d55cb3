// The resources a built program carries: the tables `bpres embed` put into
// its ELF section "bpres". Where the caller takes them, a binary form file
// (.dfm) is read the same way, as the one form resource it holds.
#pragma once

#include <string>
#include <vector>

#include "base/LargeBlocks.h"
#include "base/ResourceTable.h"

inline constexpr const char* kResourceSectionName = "bpres";

class TProgramResources {
public:
    enum TFiles { ProgramsOnly, ProgramsAndFormFiles };
    // Reads the program, or binary form file where `files` takes them ("-":
    // standard input). A file that is neither (judged by its head, before
    // it is read whole), a program without a resource table, a section that
    // holds no valid tables, and a form file whose header does not fit the
    // file raise EInputError naming the file.
    explicit TProgramResources(const std::string& path, TFiles files = ProgramsOnly);
    TProgramResources(const TProgramResources&) = delete;
    TProgramResources& operator=(const TProgramResources&) = delete;

    const std::string& Name() const { return name_; }
    // In table order; each points into the file's bytes held here.
    const std::vector<TResource>& Resources() const { return resources_; }

private:
    std::string name_;
    TLargeBlock file_;
    std::string formName_;  // a binary form file's resource name
    std::vector<TResource> resources_;
};
