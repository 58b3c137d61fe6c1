#pragma once
// make run's stored templates: the files the template windows list, as the
// account client keeps them under the user's "Templates" folder.
#include <string>
#include <vector>

struct ContentTemplateFile {
  std::string path;  // relative to the "Templates" folder: "Skills/..." or "Equipment/..."
  std::string code;  // the template code the file holds
};

// Two skill templates of Hero's profession (1) and one of Kai's (6), a
// skill template in the folder "Sub", two equipment templates of the demo's
// PvP items.
std::vector<ContentTemplateFile> ContentDemoTemplates();
