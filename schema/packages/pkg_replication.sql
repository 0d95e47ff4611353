-- PKG_REPLICATION: the changes since a date, for another installation.
-- The schema keeps no change journal for this stand-in to read, so GET_LAST_DATA reports no
-- changes: empty vocabulary and property documents, an empty deletion list, result 0.
-- (An Oracle function with OUT parameters: a procedure whose "return" carries its
-- value.)
CREATE SCHEMA pkg_replication;

CREATE OR REPLACE PROCEDURE pkg_replication.get_last_data(
    dat oracle.date, INOUT voc$ text, INOUT prop$ text, INOUT del_list t_number_list,
    OUT "return" numeric)
LANGUAGE plpgsql AS $$
BEGIN
  voc$ := '<VOCABS/>';
  prop$ := '<PROPERTIES/>';
  del_list := '{}';
  "return" := 0;
END $$;
