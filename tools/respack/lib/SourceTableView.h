#pragma once
// Read access to the parsed tables that the content checks share: a table by id, its rows, a
// cell's value and the source position to name in an error.
#include <cstddef>
#include <cstdint>

#include "ContentSource.h"

namespace respack {

struct SourceTableView {
    const ContentSet& set;

    const SourceTable* byId(int id) const {
        for (const auto& t : set.tables)
            if (t.id == id) return &t;
        return nullptr;
    }
    static int rows(const SourceTable& t) { return static_cast<int>(t.rows.size()); }
    static int32_t cell(const SourceTable& t, int r, int c) {
        return t.cells[static_cast<std::size_t>(r) * t.columns + c];
    }
    static const SourcePos& pos(const SourceTable& t, int r, int c) {
        return t.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].pos;
    }
};

}  // namespace respack
