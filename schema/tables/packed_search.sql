-- The text index of the packed columns (a folder's name, a document's description and
-- contents): their WordCodes as tsvector lexemes, verbatim, and each pair of adjacent codes as
-- one lexeme more, the two codes joined by '.' (no code holds it), so that a phrase is found
-- by its pairs in the index rather than by reading every text that holds its words. No
-- text-search configuration: configurations lower-case lexemes, and codes differ by case
-- ('A0000' is 10, 'a0000' 36).
-- No write may fail because of the index: a text whose distinct lexemes would pass a
-- tsvector's 1 MB (or holds a lexeme past its 2047 bytes) is indexed as the one lexeme '~',
-- which every search's tsquery admits; the exact condition then decides. Two replacements
-- make the pairs (the first pairs codes 1-2, 3-4, ..., the second 2-3, 4-5, ...; an unpaired
-- code left over is a code already), in C, not a walk per code.
-- Maintenance (ANALYZE, autovacuum, REINDEX) evaluates it as the table's owner, and the
-- documents' trigger calls it: so the owner keeps it with a search path of its own, where no
-- routine or operator of public's stands in for pg_catalog's (rights/050_script_role.sql).
CREATE OR REPLACE FUNCTION packed_codes(p text) RETURNS tsvector
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  -- pg_catalog's, named: the sessions' search path finds orafce's forms (an Oracle trim
  -- answers NULL for '') before them
  codes text := pg_catalog.btrim(pg_catalog.regexp_replace(p, ' +', ' ', 'g'));
  -- from the second code on: its pairs are the ones the first replacement steps over
  rest text := pg_catalog.substr(codes, pg_catalog.strpos(codes, ' ') + 1);
BEGIN
  RETURN pg_catalog.array_to_tsvector(pg_catalog.array_remove(pg_catalog.string_to_array(
           codes || ' ' || pg_catalog.regexp_replace(codes, '([^ ]+) ([^ ]+)', '\1.\2', 'g')
                 || ' ' || pg_catalog.regexp_replace(rest, '([^ ]+) ([^ ]+)', '\1.\2', 'g'), ' '), ''));
EXCEPTION WHEN program_limit_exceeded THEN
  RETURN pg_catalog.array_to_tsvector(ARRAY['~']);
END $$;

-- A document's codes are written with its packed forms, by whichever writer (the server's
-- packer, a copy, client SQL): a search reads them stored, never making them again per row.
-- The owner's, as every trigger's routine is.
CREATE OR REPLACE FUNCTION documents_tree_codes$() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  NEW.doc_descr_codes := public.packed_codes(NEW.doc_descr_pack);
  NEW.doc_content_codes := public.packed_codes(NEW.doc_content_pack);
  RETURN NEW;
END $$;

CREATE TRIGGER documents_tree_codes BEFORE INSERT OR UPDATE OF doc_descr_pack, doc_content_pack
  ON documents_tree FOR EACH ROW EXECUTE FUNCTION documents_tree_codes$();

CREATE INDEX documents_tree_descr_codes ON documents_tree USING gin (doc_descr_codes);
CREATE INDEX documents_tree_content_codes ON documents_tree USING gin (doc_content_codes);
-- Folders are few and rarely renamed: their names' codes are made by the index alone.
CREATE INDEX doc_folders_forest_name_codes ON doc_folders_forest USING gin (packed_codes(docfolder_name_pack));
