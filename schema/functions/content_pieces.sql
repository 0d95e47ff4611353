-- A file content too large for one statement (the server's file writes past 32 MiB: libpq
-- would keep a buffer of its size for the session's life) reaches the database in pieces of a
-- few MiB, kept in a temporary table of the session's own (pg_temp.talvex_content_pieces,
-- made at the first piece), which no other session sees or can change, and goes into its row
-- within one statement through content_pieces_take. Appending the pieces to the row itself
-- would write the whole value again at each one. The pieces belong to the transaction that
-- writes the row (a procedure, called with CALL: a function called from a SELECT would run
-- outside the session's transaction), whose rollback takes them, and whose end empties the
-- table, so that pieces of a failed write never join the next one.

-- Keeps piece$ at byte offset at$ (0 for the first piece, which drops what an earlier
-- content left).
CREATE OR REPLACE PROCEDURE content_piece_add(at$ bigint, piece$ bytea)
LANGUAGE plpgsql AS $$
BEGIN
  -- The temporary table's shape for plpgsql_check, which the test suite runs; a string
  -- performed and dropped everywhere else.
  PERFORM 'PRAGMA:TABLE: talvex_content_pieces (at bigint, piece bytea)';
  CREATE TEMP TABLE IF NOT EXISTS talvex_content_pieces (at bigint PRIMARY KEY, piece bytea NOT NULL)
    ON COMMIT DELETE ROWS;
  IF at$ = 0 THEN
    DELETE FROM pg_temp.talvex_content_pieces;
  END IF;
  INSERT INTO pg_temp.talvex_content_pieces (at, piece) VALUES (at$, piece$);
END
$$;

-- The pieces kept, joined in their order, and forgotten; NULL when there are none.
CREATE OR REPLACE FUNCTION content_pieces_take() RETURNS bytea
LANGUAGE plpgsql AS $$
DECLARE
  whole bytea;
BEGIN
  PERFORM 'PRAGMA:TABLE: talvex_content_pieces (at bigint, piece bytea)';
  CREATE TEMP TABLE IF NOT EXISTS talvex_content_pieces (at bigint PRIMARY KEY, piece bytea NOT NULL)
    ON COMMIT DELETE ROWS;
  SELECT string_agg(p.piece, ''::bytea ORDER BY p.at) INTO whole FROM pg_temp.talvex_content_pieces p;
  DELETE FROM pg_temp.talvex_content_pieces;
  RETURN whole;
END
$$;
