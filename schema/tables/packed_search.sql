-- The text index of the packed columns (a folder's name, a document's description and
-- contents): their WordCodes as tsvector lexemes, verbatim. No text-search configuration:
-- configurations lower-case lexemes, and codes differ by case ('A0000' is 10, 'a0000' 36).
-- An expression index, not a generated column: documents.copy_file copies whole rows.
-- No write may fail because of the index: a text whose distinct codes would pass a tsvector's
-- 1 MB of lexemes (or holds a word too long for a lexeme) is indexed as the one lexeme '~',
-- which every search's tsquery admits; the exact condition then decides.
CREATE OR REPLACE FUNCTION packed_codes(p text) RETURNS tsvector
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT CASE
           WHEN NOT EXISTS (SELECT 1 FROM unnest(string_to_array(p, ' ')) w WHERE octet_length(w) > 2046)
                AND (octet_length(p) < 1048575
                     OR (SELECT sum(octet_length(w))
                           FROM (SELECT DISTINCT w FROM unnest(string_to_array(p, ' ')) w) d) < 1048575)
             THEN array_to_tsvector(array_remove(string_to_array(p, ' '), ''))
           ELSE array_to_tsvector(ARRAY['~'])
         END
$$;

CREATE INDEX documents_tree_descr_codes ON documents_tree USING gin (packed_codes(doc_descr_pack));
CREATE INDEX documents_tree_content_codes ON documents_tree USING gin (packed_codes(doc_content_pack));
CREATE INDEX doc_folders_forest_name_codes ON doc_folders_forest USING gin (packed_codes(docfolder_name_pack));
