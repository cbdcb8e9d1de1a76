#pragma once

/** The browser's two-column view of the search results: pack tiles on the
    left, the rows of the selected pack on the right (with the paging button
    "more"). The columns are nested in it; see SearchCols_PresetColumn.h. */
class SearchCols
{
public:
    class PresetColumn;
};
