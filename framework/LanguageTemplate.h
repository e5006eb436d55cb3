// A starting point for translators: a language file that holds every key
// the translation of the given form resources would look up, each with the
// text the form shows today.
#pragma once

#include <string>
#include <vector>

#include "base/ResourceTable.h"

// One section per form resource (named as the form's section), in resource
// order, after a "Global" section with the keys of shared (".") texts.
// Resources that are not form streams are passed over; components of
// classes that are not registered are too. Corrupt streams raise EReadError.
std::string LanguageFileTemplate(const std::vector<TResource>& resources);
