#pragma once

#include "formats/QxImage.h"

#include <string>

namespace qx {

// File names derived from the QX file's name by replacing its last characters: job.qx gives job.fnt,
// job_t.fnt and job_t.qx. A file name of fewer than four characters is refused (QxError).
std::string FntFileNameFor(const std::string& qxFileName);
std::string FntOutName(const std::string& fntFileName);
std::string QxOutName(const std::string& qxFileName);
// The same output names in the folder `outputDir` instead of beside the input; beside it when it is empty.
std::string FntOutName(const std::string& fntFileName, const std::string& outputDir);
std::string QxOutName(const std::string& qxFileName, const std::string& outputDir);

// The lock file of a job's outputs, beside them: <name>_t.lock for <name>_t.qx.
std::string LockFileName(const std::string& qxOutName);

// "font 3 (Name)": how messages name a font.
std::string FontLabel(const TQxImage& image, int font);

} // namespace qx
