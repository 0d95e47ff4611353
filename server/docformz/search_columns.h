#pragma once
// The document lists of the forms object's searches, as column maps of server/search.
#include <array>

#include "server/core/tables/any_array.h"
#include "server/search/search_pages.h"

namespace talvex::docformz {

// DocFSearchXmlFetch: cursor columns 1, 6, 7, 8, 9, 2, 10 and 4 of the statement PKG_XML
// builds, and an empty text.
inline constexpr std::array<search::SearchColumn, 9> kXmlFetchColumns{{
    {core::akInteger, 0, search::SearchRead::kValue},
    {core::akString, 5, search::SearchRead::kValue},
    {core::akInteger, 6, search::SearchRead::kValue},
    {core::akInteger, 7, search::SearchRead::kValue},
    {core::akString, 8, search::SearchRead::kValue},
    {core::akString, 1, search::SearchRead::kValue},
    {core::akInteger, 9, search::SearchRead::kValue},
    {core::akString, 3, search::SearchRead::kValue},
    {core::akString, 0, search::SearchRead::kEmpty},
}};

// DocFSearchXML: the eight columns of the translator's document list, in order.
inline constexpr std::array<search::SearchColumn, 8> kXmlSearchColumns{{
    {core::akInteger, 0, search::SearchRead::kValue},
    {core::akString, 1, search::SearchRead::kValue},
    {core::akInteger, 2, search::SearchRead::kValue},
    {core::akInteger, 3, search::SearchRead::kValue},
    {core::akString, 4, search::SearchRead::kValue},
    {core::akString, 5, search::SearchRead::kValue},
    {core::akInteger, 6, search::SearchRead::kValue},
    {core::akString, 7, search::SearchRead::kValue},
}};

// DocIsearch: DOCUMENT_ID, DOC_DESCR, DOC_PERMISSION of DOCF_SEARCH.
inline constexpr std::array<search::SearchColumn, 3> kCriteriaSearchColumns{{
    {core::akInteger, 0, search::SearchRead::kValue},
    {core::akString, 1, search::SearchRead::kValue},
    {core::akInteger, 2, search::SearchRead::kValue},
}};

}  // namespace talvex::docformz
