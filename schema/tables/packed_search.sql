-- The text index of the packed columns (a folder's name, a document's description and
-- contents): their WordCodes as tsvector lexemes, verbatim. No text-search configuration:
-- configurations lower-case lexemes, and codes differ by case ('A0000' is 10, 'a0000' 36).
-- An expression index, not a generated column: documents.copy_file copies whole rows.
-- No write may fail because of the index: a text whose distinct codes would pass a tsvector's
-- 1 MB of lexemes (or holds a word too long for a lexeme) is indexed as the one lexeme '~',
-- which every search's tsquery admits; the exact condition then decides.
-- Maintenance (ANALYZE, autovacuum, REINDEX) evaluates it as the table's owner with the
-- session's search path, where public comes before pg_catalog and the script editor's role may
-- create routines: so the owner keeps it (rights/050_script_role.sql) and it names pg_catalog's
-- functions itself.
CREATE OR REPLACE FUNCTION packed_codes(p text) RETURNS tsvector
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT CASE
           WHEN NOT EXISTS (SELECT 1 FROM pg_catalog.unnest(pg_catalog.string_to_array(p, ' ')) w
                             WHERE pg_catalog.octet_length(w) > 2046)
                AND (pg_catalog.octet_length(p) < 1048575
                     OR (SELECT pg_catalog.sum(pg_catalog.octet_length(w))
                           FROM (SELECT DISTINCT w FROM pg_catalog.unnest(pg_catalog.string_to_array(p, ' ')) w) d)
                        < 1048575)
             THEN pg_catalog.array_to_tsvector(pg_catalog.array_remove(pg_catalog.string_to_array(p, ' '), ''))
           ELSE pg_catalog.array_to_tsvector(ARRAY['~'])
         END
$$;

CREATE INDEX documents_tree_descr_codes ON documents_tree USING gin (packed_codes(doc_descr_pack));
CREATE INDEX documents_tree_content_codes ON documents_tree USING gin (packed_codes(doc_content_pack));
CREATE INDEX doc_folders_forest_name_codes ON doc_folders_forest USING gin (packed_codes(docfolder_name_pack));
